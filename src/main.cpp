/*
 * Passes the arguments on; the exit status is 0 when run returns.
 */
#include "app/app.h"

int main(int argc, char** argv) { brevora::run(argc, argv); }
