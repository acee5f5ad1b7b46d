#!/usr/bin/env python3
"""Writes feature.fountain: a feature-length Fountain screenplay made by cycling a set of
varied scenes through different places, people and times. Run from this folder."""

import itertools

TITLE = """Title:
    _**THE SALT ROAD**_
Credit: Written by
Author: Nell Arden
Source: From an idea by the harbour pilots of Carrow
Draft date: 30 December 2026
Contact:
    Nell Arden
    14 Quay Lane, Carrow
    nell@example.org
Notes: Sample screenplay for interchange tests

"""

PLACES = ["HARBOUR OFFICE", "LIGHTHOUSE", "SALT FLATS", "FERRY DECK", "FISH MARKET",
          "CHAPEL ON THE HILL", "PILOT'S COTTAGE", "DRY DOCK", "RADIO HUT", "CLIFF ROAD",
          "CANNERY", "TIDE POOLS"]
TIMES = ["DAY", "NIGHT", "DAWN", "DUSK", "LATER", "CONTINUOUS"]
PAIRS = [("MARA", "TOM"), ("JUNE", "ELIAS"), ("RUTH", "THE CAPTAIN"), ("MARA", "JUNE"),
         ("ELIAS", "RUTH"), ("TOM", "THE CAPTAIN")]
OBJECTS = ["a brass compass", "a wet ledger", "a coil of rope", "a tin of matches",
           "a torn chart", "a lantern"]

SCENES = [
"""INT. {PLACE} - {TIME}

Rain hammers the windows. {A} sits alone at a long table, {OBJ} in front of {A_POSS} like evidence.

{B} enters, shaking water from a coat that has seen better winters.

{B}
You're still here.

{A}
(not looking up)
Somebody has to be.

{B}
The boats came in an hour ago. All of them.

{A}
Not all of them.

{B} crosses to the window. Out in the dark, the beam of the lighthouse sweeps the water and finds nothing.

{B}
Six days, {A_CAP}. Nobody lasts six days out there.

{A}
My father did. Twice.

A long silence. The clock on the wall ticks like it is counting something.
""",
"""EXT. {PLACE} - {TIME}

Wind. Gulls. A line of *salt-white* cottages clinging to the rock.

{A} walks fast, head down. {B} follows, struggling to keep up.

{B}
Will you slow down?

{A}
Will you keep up?

{B}
I'm serious. The council meets at six and if you walk in there looking like that --

{A} stops so suddenly that {B} nearly runs into {A_OBJ}.

{A}
Like what?

{B}
Like you've already decided.

[[Keep this beat short -- it's the turn of the act.]]

{A}
I have.

{A} walks on. {B} stays, watching {A_OBJ} go, then follows.
""",
"""INT. {PLACE} - {TIME}

A cramped room of charts and brass instruments. A radio crackles on a shelf.

RADIO (V.O.)
...Carrow harbour, Carrow harbour, this is the *Margaret Anne*, do you read...

{A} lunges for the handset.

{A}
Margaret Anne, this is Carrow. We read you. Give me your position.

RADIO (V.O.)
(broken by static)
...north of the ... can't see the ... the light is ...

The signal dies into hiss.

{A}
Say again. Margaret Anne, say again!

Nothing. {B} appears in the doorway.

{B}
Was that them?

{A}
(nodding)
North of the shoals. They can't see the light.

{B}
The light's been burning all night.

{A}
Then something's between them and it.
""",
"""EXT. {PLACE} - {TIME}

The tide is out. A mile of mud and shining water.

A small figure -- {A} -- picks a way between the pools, {OBJ} held high.

CLOSE ON THE COMPASS [[shot]]

The needle swings, steadies, then swings again as if it can't make up its mind.

{A}
(to {A_REFL})
That's not possible.

Behind {A_OBJ}, far off, {B} is running across the flats, shouting something the wind tears away.

{B}
(distant)
{A_CAP}! The tide! The tide's turning!

{A} looks down. Water is already creeping around {A_POSS} boots.

CUT TO:
""",
"""INT. {PLACE} - {TIME}

A meeting. Twenty townspeople on hard chairs. {B} stands at the front beside a chalkboard covered in tide tables.

{B}
We've searched every cove from here to Penhallow. We've had the lifeboat out four times.

FISHERMAN
And you'll have it out a fifth, will you? With whose fuel?

Murmurs of agreement.

{A} stands at the back, arms folded.

{A}
With mine.

Heads turn.

{A} (CONT'D)
I've got forty gallons in the shed and a boat that doesn't leak. I'll go myself.

{B}
You're not going alone.

{A}
Then come with me.

The room waits. {B} looks at the faces, then back at {A}.

{B}
First light.
""",
"""EXT. {PLACE} - {TIME}

A boat noses out between the harbour walls. Engine coughing. Spray over the bow.

{A} at the tiller. {B} in the bow with a pair of old binoculars.

{B}
Nothing to port.

{A}
Keep looking.

{B}
I am looking. There's nothing to look at but water.

{A}
Then look harder at the water.

The swell lifts them and drops them. {B} grips the gunwale.

{B}
Why do you care so much? You barely knew them.

{A} doesn't answer for a long moment.

{A}
Because nobody came for my father. They said the same things you're saying.

> THE SEA DOES NOT ANSWER <
""",
"""INT. {PLACE} - {TIME}

Dim. The smell of tar and old fish. {A} searches through crates by the light of {OBJ}.

{A} finds a logbook, swollen with damp. Opens it. The last entry is in a shaking hand.

INSERT - THE LOGBOOK

*"The light moved. I swear before God the light moved."*

BACK TO SCENE

{A} closes the book. Hears something behind {A_OBJ}. Turns.

{B} is there, a silhouette in the doorway.

{B}
What did you find?

{A}
(holding it up)
Proof that I'm not mad.

{B}
That's not proof. That's a frightened man writing in the dark.

{A}
Then we're two frightened men in the dark.

FADE TO:
""",
"""EXT. {PLACE} - {TIME}

The lighthouse tower, white against a bruised sky. The great lamp turns.

{A} and {B} climb the iron stair that spirals up the outside of the tower.

{B}
(breathless)
How many steps?

{A}
Two hundred and twelve.

{B}
You counted?

{A}
When I was nine. Every day for a year.

They reach the gallery. The whole coast is spread out below them: the harbour, the flats, the dark line of the shoals.

{A} points.

{A} (CONT'D)
There. Do you see it?

{B} squints. Far out, a second light -- small, steady, exactly where no light should be.

{B}
That's not a boat.

{A}
No.

SMASH CUT TO:
""",
"""INT. {PLACE} - {TIME}

A kitchen. A kettle screams. {B} takes it off the stove with shaking hands.

{A} sits at the table, wrapped in a blanket, still dripping.

{B}
You could have drowned.

{A}
But I didn't.

{B}
That's not an answer, {A_CAP}.

{B} sets down two mugs. Sits. They don't drink.

{A}
When I was out there, I heard singing.

{B}
Singing.

{A}
(quietly)
~Row me home, row me home,
~over the salt road, row me home.

{B} goes very still.

{B}
Where did you hear that?

{A}
My mother used to sing it.

{B}
So did mine.
""",
"""EXT. {PLACE} - {TIME}

Fog. Thick enough to lose your own hand in.

{A}
{A_CAP}? Where are you?

{B} ^
Over here! Keep talking!

{A}
I can't see anything!

{B}
Follow my voice!

They stumble toward each other. Hands find hands.

/* An earlier draft had the two of them separated here for a whole scene. Cut for pace.

EXT. FOG BANK - CONTINUOUS

They wander. */

{A}
Did you see it?

{B}
The light? It went right past me. Close enough to touch.

{A}
And?

{B}
(a breath)
There was nobody holding it.
""",
"""INT. {PLACE} - {TIME}

Morning light through dirty glass. {A} spreads {OBJ} across a workbench and pins the corners with stones.

{B} leans over {A_POSS} shoulder.

{B}
The shoals.

{A}
The old channel. Before they built the breakwater. Look.

{A} traces a line with one finger, a curve that runs straight through the rocks.

{A} (CONT'D)
The light isn't leading them onto the shoals. It's leading them home. The old way.

{B}
The old way's been silted up for fifty years.

{A}
Not at a spring tide.

They look at each other.

{B}
That's tonight.

DISSOLVE TO:
""",
"""EXT. {PLACE} - {TIME}

Night. The whole town on the harbour wall with lanterns. Quiet as a church.

{A} stands at the end of the wall, eyes on the black water.

{B} joins {A_OBJ}.

{B}
If you're wrong --

{A}
Then I'm wrong in front of everyone. I've been worse.

A murmur runs through the crowd. Out at sea, the small steady light has appeared again.

And behind it, faint, a second light. Then the shape of a hull. A wheelhouse. A name on the bow.

FISHERMAN
(whispering)
It's the Margaret Anne.

The crowd surges forward. {B} grips {A}'s arm.

{B}
You were right.

{A}
(not smiling yet)
Wait until they're in.
""",
]

PRONOUNS = {"MARA": ("her", "her", "herself"), "TOM": ("his", "him", "himself"),
            "JUNE": ("her", "her", "herself"), "ELIAS": ("his", "him", "himself"),
            "RUTH": ("her", "her", "herself"), "THE CAPTAIN": ("his", "him", "himself")}


def fill(template, n):
    a, b = PAIRS[n % len(PAIRS)]
    poss, obj, refl = PRONOUNS[a]
    place = PLACES[n % len(PLACES)]
    time = TIMES[(n * 5) % len(TIMES)]
    return template.format(PLACE=place, TIME=time, A=a, B=b, A_CAP=a.title(),
                           A_POSS=poss, A_OBJ=obj, A_REFL=refl,
                           OBJ=OBJECTS[n % len(OBJECTS)])


def main():
    parts = [TITLE, "# ACT ONE\n\n= A boat is missing, and only one person still believes.\n\n"]
    count = 177
    for n in range(count):
        if n == count // 3:
            parts.append("# ACT TWO\n\n===\n\n")
        if n == 2 * count // 3:
            parts.append("# ACT THREE\n\n===\n\n")
        parts.append(fill(SCENES[n % len(SCENES)], n))
        parts.append("\n")
    parts.append("FADE OUT.\n\n>THE END<\n")
    with open("feature.fountain", "w", encoding="utf-8") as f:
        f.write("".join(parts))


if __name__ == "__main__":
    main()
