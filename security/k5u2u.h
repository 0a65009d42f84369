// Kerberos 5 user-to-user connections: both ends authenticate with their ticket-granting
// tickets, and every write travels as one private message.
#pragma once

int k5_user_to_user_client_auth();   // on the line after the connection: 0, -1
int k5_user_to_user_server_auth();   // on an accepted connection: 0, -1
int krb5_u2u_read(int fd, char *buf, int size);    // bytes delivered; 0 without a buffer; -1
int krb5_u2u_write(int fd, const char *buf, int n); // n, or -1
int krb5_u2u_avail();                // bytes waiting in the store
void k5_u2u_reset();                 // forgets the connection's context and store

// The two fixed texts of the exchange, each sent with its NUL.
extern const char k5_u2u_greeting[];
extern const char k5_u2u_answer[];
