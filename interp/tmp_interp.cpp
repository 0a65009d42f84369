// Temporary until the line layer lands: the speeds it reports.
int *ttspdlist() {
    static int list[] = {4, 1200, 2400, 9600, 19200};
    return list;
}
