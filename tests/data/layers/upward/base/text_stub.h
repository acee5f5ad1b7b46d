#pragma once

#include "model/screenplay_stub.h"
