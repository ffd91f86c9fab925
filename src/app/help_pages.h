// The help pages the window opens: the same files and rules as the terminal station's.
#pragma once

#include "term/help_files.h"
