#pragma once

#include "run_task.h"

#include <gtest/gtest.h>

#include <QString>

#include <typeinfo>
#include <utility>

namespace testing_support {

// Runs the task to its end and answers the failure of type F that ended it. A task that succeeds is a test
// failure (and answers an empty F); any other failure leaves the test as it comes.
template <typename F, typename T>
F failureOf(Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const F& failure) {
        return failure;
    }
    ADD_FAILURE() << "the task did not fail with " << typeid(F).name();
    return F(QString());
}

} // namespace testing_support
