// The start-up floor: a C++ program that only starts and exits.
int main() {}
