#pragma once

#include <QString>
#include <QtGlobal>

#include <libpq-fe.h>

#include <string>

// The throw-away PostgreSQL cluster that run_with_postgresql.sh started for the test (its
// address in the PG* variables), reached through an administrator's connection. Where none
// could start, `unavailable()` says why and every case that needs one is skipped with it.
class PostgresFixture
{
public:
    PostgresFixture()
    {
        if (!unavailable().isEmpty())
            return;
        m_admin = PQconnectdb("");
        if (PQstatus(m_admin) != CONNECTION_OK)
            m_problem = QStringLiteral("cannot connect to the test cluster: ") + QString::fromUtf8(PQerrorMessage(m_admin));
    }
    ~PostgresFixture() { PQfinish(m_admin); }
    PostgresFixture(const PostgresFixture &) = delete;
    PostgresFixture &operator=(const PostgresFixture &) = delete;

    // Empty when the cluster is there.
    QString unavailable() const
    {
        if (!m_problem.isEmpty())
            return m_problem;
        if (qEnvironmentVariableIsEmpty("PGPORT"))
            return QStringLiteral("PostgreSQL could not start here: ") + qEnvironmentVariable("VELLUMORA_POSTGRESQL_UNAVAILABLE");
        return {};
    }

    // The database's URL, without the password (which the PG variables and files supply).
    static std::string url(const QString &database = qEnvironmentVariable("PGDATABASE"))
    {
        return QStringLiteral("postgresql://%1@%2:%3/%4")
            .arg(qEnvironmentVariable("PGUSER"), qEnvironmentVariable("PGHOST"), qEnvironmentVariable("PGPORT"), database)
            .toStdString();
    }
    static std::string password() { return qEnvironmentVariable("PGPASSWORD").toStdString(); }

    // Runs SQL as the administrator; the first row's first value, or the error.
    QString exec(const QString &sql) const
    {
        PGresult *result = PQexec(m_admin, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(result);
        const QString value = status == PGRES_TUPLES_OK && PQntuples(result) > 0 ? QString::fromUtf8(PQgetvalue(result, 0, 0))
                              : status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK
                                  ? QString()
                                  : QStringLiteral("error: ") + QString::fromUtf8(PQresultErrorMessage(result));
        PQclear(result);
        return value;
    }

    // Closes every connection the service holds, as a restarted server or a failover would.
    int closeServiceConnections() const
    {
        return exec(QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity"
                                   " WHERE application_name = 'vellumora-backend'"))
            .toInt();
    }

private:
    PGconn *m_admin = nullptr;
    QString m_problem;
};
