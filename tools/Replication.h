#pragma once

// vestrel-admin's commands for a standby server: making one from the primary, promoting it when
// the primary has failed, and what replication looks like from either side.

#include "AdminSupport.h"

namespace admin {

struct StandbyRequest {
    QString dir;  // the new data directory: absent or empty
    QString name; // the standby's name: its replication slot and its application_name
    bool synchronous = false;
};

// Copies the primary `primary` (one server) into request.dir with pg_basebackup, with a
// replication slot named after the standby and a primary_conninfo that reads the password from
// a file of its own (mode 600), never from the configuration. With `synchronous` the primary then
// waits for this standby at every commit. The standby is not started.
int standbyCreate(Target& primary, const StandbyRequest& request);

// Promotes the standby whose data directory is `dir` and lets the new primary commit without a
// synchronous standby until one is made for it. `t` reaches the promoted server; without a host
// it is found from the server's own postmaster.pid (its socket folder and port).
int failover(const QString& dir, Target& t);

// The replication of the server `t`: its standbys, their slots and delays, or, on a standby, its
// primary and how far it has replayed.
int replicationStatus(Target& t);

// A standby's name: lower-case letters, digits and '_', starting with a letter, at most 63.
bool validStandbyName(const QString& name);

} // namespace admin
