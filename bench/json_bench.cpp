// JSON as a sync run builds and reads it, over one generated month of 20,000 vouchers: the voucher
// records, the month's upsert bodies serialized for the wire, and a 50-verdict upsert reply decoded and
// read. Each figure stands beside a floor measured in the same run, so that the ratio shows what the
// agent's own path costs over the least work on the same data.
#include "bench_month.h"
#include "bench_support.h"

#include "api/kovra_api.h"
#include "api/kovra_json.h"
#include "api/kovra_records.h"
#include "tally/tally_xml.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// The voucher pass sends its records 50 to a body.
constexpr qsizetype batchSize = 50;

struct Month {
    QList<TallyVoucher> vouchers;
    qsizetype lines = 0;
    QList<Json> bodies;
    // The same bodies with nlohmann's sorted objects, read back from the ordered bodies' text so that both
    // hold exactly the same values.
    std::vector<nlohmann::json> plainBodies;
    qsizetype bodyBytes = 0;
    // The service's reply to the first body.
    QByteArray reply;
};

QByteArray upsertReply(const QList<TallyVoucher>& vouchers) {
    Json results = Json::array();
    for (qsizetype index = 0; index < batchSize; ++index) {
        const TallyVoucher& voucher = vouchers.at(index);
        Json verdict = Json::object();
        verdict["guid"] = kovra_json::jsonText(voucher.guid);
        // A few rejections, as when some ledgers have not reached the service yet: they carry a message.
        if (index % 10 == 9) {
            verdict["action"] = "error";
            verdict["message"] = "Unknown ledger \"" + voucher.lines.value(0).ledger.toStdString() + "\"";
        } else {
            verdict["action"] = index % 3 == 0 ? "updated" : "created";
        }
        results.push_back(std::move(verdict));
    }
    Json envelope = Json::object();
    envelope["status"] = 1;
    envelope["data"]["results"] = std::move(results);
    return kovra_json::serialized(envelope);
}

const Month& month() {
    static const Month built = [] {
        Month m;
        m.vouchers = TallyXml::parseVouchers(bench_support::aprilReply(bench_support::monthCompany()));
        for (qsizetype start = 0; start < m.vouchers.size(); start += batchSize) {
            QList<Json> records;
            for (const TallyVoucher& voucher : m.vouchers.mid(start, batchSize)) {
                m.lines += voucher.lines.size();
                records.append(kovra_records::voucher(voucher));
            }
            m.bodies.append(KovraApi::upsertBody(UpsertKind::voucher, 7, 42, records));
            const QByteArray text = kovra_json::serialized(m.bodies.back());
            m.bodyBytes += text.size();
            m.plainBodies.push_back(nlohmann::json::parse(text.begin(), text.end()));
        }
        m.reply = upsertReply(m.vouchers);
        return m;
    }();
    return built;
}

using bench_support::PassClock;

void countVouchers(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * month().vouchers.size());
}

void countBodies(benchmark::State& state, qsizetype bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void countReplies(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * month().reply.size());
}

// The floor of building the records: each voucher's text turned into the UTF-8 strings a record holds.
void BM_CopyTextFieldsFloor(benchmark::State& state) {
    const Month& m = month();
    const PassClock pass(state, "BM_CopyTextFieldsFloor");
    for (auto _ : state) {
        for (const TallyVoucher& voucher : m.vouchers) {
            std::string fields[] = {voucher.guid.toStdString(), voucher.type.toStdString(),
                                    voucher.number.toStdString(), voucher.narration.toStdString()};
            benchmark::DoNotOptimize(fields);
            for (const VoucherLine& line : voucher.lines) {
                std::string ledger = line.ledger.toStdString();
                benchmark::DoNotOptimize(ledger);
            }
        }
    }
    countVouchers(state);
}

void BM_VoucherRecords(benchmark::State& state) {
    const Month& m = month();
    const PassClock pass(state, "BM_VoucherRecords");
    for (auto _ : state) {
        for (const TallyVoucher& voucher : m.vouchers) {
            Json record = kovra_records::voucher(voucher);
            benchmark::DoNotOptimize(record);
        }
    }
    countVouchers(state);
}

// The floor of serializing: nlohmann's plain dump of the bodies held in sorted objects, where an object's
// members live in a map rather than the ordered form's vector.
void BM_DumpPlainBodiesFloor(benchmark::State& state) {
    const Month& m = month();
    qsizetype bytes = 0;
    const PassClock pass(state, "BM_DumpPlainBodiesFloor");
    for (auto _ : state) {
        bytes = 0;
        for (const nlohmann::json& body : m.plainBodies) {
            const std::string text = body.dump();
            bytes += static_cast<qsizetype>(text.size());
            benchmark::DoNotOptimize(text);
        }
    }
    countBodies(state, bytes);
}

void BM_SerializeBodies(benchmark::State& state) {
    const Month& m = month();
    qsizetype bytes = 0;
    const PassClock pass(state, "BM_SerializeBodies");
    for (auto _ : state) {
        bytes = 0;
        for (const Json& body : m.bodies) {
            const QByteArray wire = kovra_json::serialized(body);
            bytes += wire.size();
            benchmark::DoNotOptimize(wire);
        }
    }
    countBodies(state, bytes);
}

// The floor of reading a reply: nlohmann's own parse of the bytes, without the checks or the verdicts.
void BM_ParseReplyFloor(benchmark::State& state) {
    const QByteArray& reply = month().reply;
    const PassClock pass(state, "BM_ParseReplyFloor");
    for (auto _ : state) {
        nlohmann::json parsed = nlohmann::json::parse(reply.begin(), reply.end());
        benchmark::DoNotOptimize(parsed);
    }
    countReplies(state);
}

// What KovraApi::upsert does with the reply's body: decode it, check the envelope, read the verdicts.
void BM_DecodeAndReadVerdicts(benchmark::State& state) {
    const QByteArray& reply = month().reply;
    const PassClock pass(state, "BM_DecodeAndReadVerdicts");
    for (auto _ : state) {
        const Json envelope = KovraApi::decode(200, reply);
        if (KovraApi::endsSession(200, envelope) || KovraApi::failureOf(200, envelope)) {
            state.SkipWithError("the reply did not read as a success");
            return;
        }
        QList<UpsertResult> verdicts = KovraApi::readUpsertResults(envelope);
        benchmark::DoNotOptimize(verdicts);
    }
    countReplies(state);
}

BENCHMARK(BM_CopyTextFieldsFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VoucherRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpPlainBodiesFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerializeBodies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseReplyFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeAndReadVerdicts)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const Month& m = month();
    const QList<UpsertResult> verdicts = KovraApi::readUpsertResults(KovraApi::decode(200, m.reply));
    const auto rejected = std::count_if(verdicts.begin(), verdicts.end(),
                                        [](const UpsertResult& verdict) { return verdict.rejected(); });
    std::printf("Month: %lld vouchers, %lld lines; %lld upsert bodies of up to %lld records, %.1f MB\n",
                static_cast<long long>(m.vouchers.size()), static_cast<long long>(m.lines),
                static_cast<long long>(m.bodies.size()), static_cast<long long>(batchSize),
                static_cast<double>(m.bodyBytes) / 1e6);
    std::printf("Reply: %lld bytes; read as %lld verdicts, %lld rejected\n",
                static_cast<long long>(m.reply.size()), static_cast<long long>(verdicts.size()),
                static_cast<long long>(rejected));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto seconds = [](const char* name) { return bench_support::secondsOf(name); };
    // One pass handles `amount` of `unit`: the rate of the agent's path, then the floor's.
    const auto ratio = [&](const char* what, const char* name, const char* floor, double amount,
                           const char* unit, const char* data) {
        const double time = seconds(name);
        const double floorTime = seconds(floor);
        if (time > 0 && floorTime > 0) {
            std::printf("  %-44s %11.1f us %11.1f us %7.2f %11.0f %-10s %11.0f %-10s %s\n", what, time * 1e6,
                        floorTime * 1e6, time / floorTime, amount / time, unit, amount / floorTime, unit,
                        data);
        }
    };
    std::printf("\n  %-44s %14s %14s %7s %11s %-10s %11s %-10s %s\n",
                "Summary (each beside its floor, one pass)", "time", "floor", "ratio", "rate", "",
                "floor rate", "", "data");
    char data[100];
    std::snprintf(data, sizeof data, "%lld vouchers", static_cast<long long>(m.vouchers.size()));
    ratio("voucher records beside copying their text", "BM_VoucherRecords", "BM_CopyTextFieldsFloor",
          static_cast<double>(m.vouchers.size()), "vouchers/s", data);
    const double megabytes = static_cast<double>(m.bodyBytes) / 1e6;
    std::snprintf(data, sizeof data, "%lld bodies, %.2f MB", static_cast<long long>(m.bodies.size()),
                  megabytes);
    ratio("serialized() beside a sorted body's dump()", "BM_SerializeBodies", "BM_DumpPlainBodiesFloor",
          megabytes, "MB/s", data);
    std::snprintf(data, sizeof data, "1 reply, %lld verdicts, %lld bytes",
                  static_cast<long long>(verdicts.size()), static_cast<long long>(m.reply.size()));
    ratio("decode and verdicts beside a bare parse", "BM_DecodeAndReadVerdicts", "BM_ParseReplyFloor", 1.0,
          "replies/s", data);
    return 0;
}
