// The Quillex application.
#include "ui/application.hpp"

int main(int argc, char** argv) { return quillex::app::run_application(argc, argv); }
