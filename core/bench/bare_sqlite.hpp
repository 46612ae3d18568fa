#pragma once

// The bare SQLite of the floors, shared with the window's benchmarks.

#include "QuillexCore/testing/bare_sqlite.hpp"
