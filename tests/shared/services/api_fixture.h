#pragma once
// Former path, kept while branches written against it land.
#include "tests/support/api_fixture.h"
