// Temporary weak definitions until their owners land; deleted then.
__attribute__((weak)) int ttflui() { return 0; }
__attribute__((weak)) int istncomport() { return 0; }
