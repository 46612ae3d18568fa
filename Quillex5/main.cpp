// The Quillex application.
#include "Quillex5/ui/window/application.hpp"

int main(int argc, char** argv) { return quillex::app::run_application(argc, argv); }
