/*
 * Supplies one memberless type to base/text_stub.h, which includes this header.
 */
#pragma once

struct ScreenplayStub {};
