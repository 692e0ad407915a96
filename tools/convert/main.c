/* Placeholder until the converter lands. */
int main(void) { return 1; }
