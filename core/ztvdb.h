// The service session database: one 4096-byte text slot per service process in a file
// shared by every service process of the computer, allocated under a lock file.
//
// Only slot allocation (scan, choice, first write, truncation) runs under the lock; after
// it each process writes its own slot alone.  Every failure is silent (debug records
// only) and leaves the session running without records (ztvdbopen 0).
#pragma once

#include <cstdio>

constexpr int DBSLOTSIZ = 4096;

// Fields of a slot, by number: offset, length, kind (1 hex number, 2 text, 3 date-time,
// 9 reserved).
enum {
    DB_FLAGS = 0, DB_ATYPE, DB_AMODE, DB_STATE, DB_PID, DB_IP, DB_PEER, DB_SDATE, DB_LDATE,
    DB_ULEN, DB_DLEN, DB_ILEN, DB_RESV, DB_USER, DB_DIR, DB_INFO, DB_NFIELDS
};
struct slot_field {
    int off, len, kind;
};
extern const slot_field dbfld[DB_NFIELDS];

// Slot flags.
constexpr int DBF_INUSE = 1, DBF_USER = 2, DBF_LOGGED = 4;

extern int dbenabled;        // the database is wanted (1)
extern char *dbdir;          // its directory ("/var/log/" when unset)
extern char *dbfile;         // its file (dbdir + "ztvd.db" when unset)
extern int dbinited;         // dbinit completed with the database open
extern int ztvdbopen;        // the database is open and a slot is ours
extern FILE *dbfp;           // the open database
extern int mydbslot;         // our slot
extern long mydbseek;        // its offset
extern int myflags, myatype, myamode, mystate;
extern long mypid, myip, peerip;
extern char myhexip[33], peerhexip[33];
extern int dbflags;          // fields of the slot being examined
extern long dbpid, dbip;
extern long dblastused;      // offset of the last slot in use
extern char dbrec[DBSLOTSIZ];   // our slot's image
extern char tmplck[4097], lcknam[4097];
extern int dblockwait;       // seconds getslot waits for the lock (16)

// The addresses a record holds, as the network layer finds them (registered by start-up):
// each sets *ip (IPv4 in host order, 0 for IPv6) and returns true when it found one, and
// leaves *ip alone otherwise.
struct ztvdb_addrops {
    bool (*mine)(long *ip);
    bool (*peer)(long *ip);
};
extern ztvdb_addrops ztvdb_addrs;

int dbinit();                // 0; in service mode with the database wanted, takes a slot
int getslot();               // the slot taken, or -1
int initslot(int slot);      // a new session's record written to the slot: 0, -1
int updslot(int slot);       // dbrec written to the slot: 0, -1 (the database is closed)
int slotstate(int state, const char *t1, const char *t2, const char *t3);
int slotdir(const char *prefix, const char *dir);
int freeslot(int slot);      // 0 when not open, else updslot's result
void dbclose();              // closes the database file; no slot any more

// Field access on a slot image (dbrec when rec is NULL).  Text is stored with control
// characters as "_", cut to the field.
void dbputnum(int field, long n, char *rec = nullptr);
void dbputtxt(int field, const char *text, char *rec = nullptr);
long dbgetnum(int field, const char *rec = nullptr);

// The scan of getslot on an open database (dbfp): cuts a torn end, returns the first free
// slot (or the one after the last) and sets dblastused.  Exposed for tests.
int dbscan();
