#include "merovale/app.hpp"

int main() { return merovale::run(); }
