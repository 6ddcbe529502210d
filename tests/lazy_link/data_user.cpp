// Reads a variable of the fixture: the stub generator must refuse it.
#include "lazy_link/fixture.h"

int lazy_fixture_read_counter() { return lazy_fixture_counter; }
