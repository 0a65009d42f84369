// SHOW reports on the session environment (commands/show/showenv.cpp).
#pragma once

int shoexit();
int shoprinter();
int shoeditor();             // adopts $EDITOR when no editor is set
int shobrowser();            // adopts $BROWSER when no browser is set
int shocd();
int shodefault();
int shologs();
int shoalarm();
int shotrigger();
int shoxopts();              // SHOW EXTENDED-OPTIONS
