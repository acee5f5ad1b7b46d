#pragma once

// Installs into the running application the translations for the user's language: ours from
// the installed translations folder (a "translations" folder beside the executable in a build
// tree) and Qt's own. A language without them stays in English; a missing file is no error.
void installTranslations();
