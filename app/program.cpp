#include "app.h"

int main(int argc, char** argv) { return kiv::app::MAIN(argc, argv); }
