// The boot stub: the boot sequence runs it, and there is nothing for it to do.
int main() { return 0; }
