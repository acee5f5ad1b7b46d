#pragma once

#include "pdf/pdf_stub.h"
