/*
 * Process entry point; the exit code is set inside run(), not returned here.
 */
#include "lib/run.h"

int main() { pebblecove_lib::run(); }
