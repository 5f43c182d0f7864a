#include "merovale/app.hpp"

int main() { merovale::run(); }
