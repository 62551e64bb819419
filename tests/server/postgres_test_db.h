#pragma once
// A fresh, empty PostgreSQL database per test, in the private cluster that CTest starts around the server's
// tests (scripts/test_postgres.sh). Without a cluster these tests skip, except where
// KESTRUNE_REQUIRE_POSTGRES=1 (CI), where they fail.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

namespace kestrune::server::testing {

/// The cluster's URL (its "postgres" database), or nothing when no cluster runs.
inline std::optional<std::string> postgresClusterUrl() {
    if (const char* url = std::getenv("KESTRUNE_TEST_POSTGRES_URL"); url && *url) return std::string(url);
    std::ifstream in(KESTRUNE_TEST_POSTGRES_URL_FILE);
    std::string url;
    if (!std::getline(in, url) || url.empty()) return std::nullopt;
    return url;
}

inline bool postgresRequired() {
    const char* required = std::getenv("KESTRUNE_REQUIRE_POSTGRES");
    return required && std::string(required) == "1";
}

/// Runs SQL of the test's own on a database; throws with the server's message when it fails.
inline void runSql(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(url.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::string message = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("cannot connect: " + message);
    }
    PGresult* r = PQexec(c, sql.c_str());
    const auto status = PQresultStatus(r);
    std::string message = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error("SQL failed: " + message + " in: " + sql);
}

/// The first column of the first row of a query, as text.
inline std::string querySql(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(url.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    std::string value;
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0;
    if (ok) value = PQgetvalue(r, 0, 0);
    std::string message = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error("query failed: " + message + " in: " + sql);
    return value;
}

/// A database of its own, dropped again at the end of the test.
class PostgresTestDatabase {
  public:
    /// Empty url(): no cluster runs (the test must skip or fail, see KESTRUNE_NEED_POSTGRES).
    PostgresTestDatabase() {
        auto cluster = postgresClusterUrl();
        if (!cluster) return;
        static std::atomic<int> counter{0};
        name_ = "kt_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
                std::to_string(std::random_device{}() % 100000);
        admin_ = *cluster;
        runSql(admin_, "CREATE DATABASE " + name_);
        // The cluster URL names the "postgres" database last in its path; ours replaces it.
        url_ = admin_.substr(0, admin_.rfind('/') + 1) + name_;
    }
    ~PostgresTestDatabase() {
        if (name_.empty()) return;
        try {
            runSql(admin_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (const std::exception&) {
            // The cluster is deleted at the end of the run anyway.
        }
    }
    PostgresTestDatabase(const PostgresTestDatabase&) = delete;
    PostgresTestDatabase& operator=(const PostgresTestDatabase&) = delete;

    const std::string& url() const { return url_; }
    bool available() const { return !url_.empty(); }

  private:
    std::string admin_, name_, url_;
};

}  // namespace kestrune::server::testing

/// Skips the test when no cluster runs, or fails it where one is required.
#define KESTRUNE_NEED_POSTGRES(db)                                                                        \
    do {                                                                                                  \
        if (!(db).available()) {                                                                          \
            if (::kestrune::server::testing::postgresRequired())                                          \
                FAIL() << "no PostgreSQL cluster for the tests, and KESTRUNE_REQUIRE_POSTGRES=1";         \
            GTEST_SKIP() << "no PostgreSQL cluster (scripts/test_postgres.sh start build/test-postgres)"; \
        }                                                                                                 \
    } while (0)
