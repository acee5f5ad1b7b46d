/*
 * Supplies one memberless type to editor/view_stub.h, which includes this header.
 */
#pragma once

struct PdfStub {};
