// The program's entry. Start-up (command line, configuration, dispatch) is not built yet.
int main() { return 0; }
