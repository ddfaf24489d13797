#pragma once

// The month of vouchers the Tally and JSON benchmarks measure on.

#include "tally_sim/company_generator.h"
#include "tally_sim/simulator.h"

#include "tally/tally_xml.h"

#include <QByteArray>
#include <QDate>

namespace bench_support {

constexpr int vouchersPerMonth = 20000;

// A generated company with one April of 20,000 vouchers, always the same (seed 2026).
inline tallysim::Company monthCompany() {
    tallysim::GeneratorOptions options;
    options.seed = 2026;
    options.name = "Bench Traders";
    options.ledgers = 400;
    options.stockItems = 250;
    options.vouchersPerMonth = vouchersPerMonth;
    options.months = 1;
    return tallysim::generateCompany(options);
}

// The reply the Tally simulator gives to the agent's own export of that April.
inline QByteArray aprilReply(const tallysim::Company& company) {
    tallysim::Simulator sim;
    sim.addCompany(company);
    const QString request = TallyXml::vouchersRequest(QString::fromStdString(company.name), QDate(2026, 4, 1),
                                                      QDate(2026, 4, 30), 0);
    return QByteArray::fromStdString(sim.handle("/", request.toStdString()).body);
}

} // namespace bench_support
