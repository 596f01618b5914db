#pragma once

// The command's error codes, their texts and lines: the catalogue's, which
// zorvek-scan's records share.
#include "catalogue/catalogue.h"
#include "catalogue/error_codes.h"
