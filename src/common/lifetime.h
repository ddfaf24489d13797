#pragma once

#include <memory>
#include <utility>

// Lets a coroutine of an object tell, after it has waited, whether the object is still there. The object
// holds a Lifetime; the coroutine takes a Watch before its first co_await and looks at it before it touches
// the object again. A Lifetime moves with the object's state: the moved-from object has none.
class Lifetime {
public:
    class Watch {
    public:
        [[nodiscard]] bool ended() const { return token.expired(); }

    private:
        friend class Lifetime;
        explicit Watch(std::weak_ptr<const int> token)
            : token(std::move(token)) {}
        std::weak_ptr<const int> token;
    };

    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    Lifetime(Lifetime&&) noexcept = default;
    Lifetime& operator=(Lifetime&&) noexcept = default;

    [[nodiscard]] Watch watch() const { return Watch(token); }

private:
    std::shared_ptr<const int> token = std::make_shared<const int>(0);
};
