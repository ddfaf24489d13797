/*
 * Defines the categories declared in log.h, each with the name that logging rules filter on.
 */
#include "common/log.h"

Q_LOGGING_CATEGORY(lcTask, "quillset.task")
Q_LOGGING_CATEGORY(lcHttp, "quillset.http")
Q_LOGGING_CATEGORY(lcTally, "quillset.tally")
Q_LOGGING_CATEGORY(lcApi, "quillset.api")
Q_LOGGING_CATEGORY(lcSync, "quillset.sync")
Q_LOGGING_CATEGORY(lcApp, "quillset.app")
