// Entry point: the window layer's message loop runs until no window is left.
int main() { return 0; }
