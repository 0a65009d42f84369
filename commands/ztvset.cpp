// The service mode's settings (see ztvset.h).
#include "commands/ztvset.h"

int vxxanon = 1;
int vxxpriv = 0;
int vxxwtmp = 1;
char *userfile = nullptr;
char *wtmpfile = nullptr;
char *helpfile = nullptr;
int logintimo = 300;
