#pragma once

#include <expected>
#include <utility>

#include "support/error.h"

namespace fenk {

// A std::expected that may not be dropped: a discarded Result is a failure nobody
// looked at. Callers that really mean to ignore one say so with `(void)` and a reason.
template <typename T> class [[nodiscard]] Result : public std::expected<T, Error> {
public:
    using std::expected<T, Error>::expected;
    Result(std::expected<T, Error> const& other)
        : std::expected<T, Error>(other)
    { }
    Result(std::expected<T, Error>&& other)
        : std::expected<T, Error>(std::move(other))
    { }
};

// Moves the value out of a successful expected; used by TRY.
template <typename E> decltype(auto) release_value(E&& result)
{
    if constexpr (std::is_void_v<typename std::remove_cvref_t<E>::value_type>)
        return;
    else
        return typename std::remove_cvref_t<E>::value_type(std::move(*result));
}

} // namespace fenk

// Evaluates an expected; on failure returns its error from the enclosing function,
// otherwise yields the value. The error converts to the enclosing function's error
// type, so argument decoding (JSON errors) and file work (Error) share the macro.
// g++ 12 has std::expected but no and_then, hence a statement expression.
#define FENK_TRY_CONCAT_INNER(a, b) a##b
#define FENK_TRY_CONCAT(a, b) FENK_TRY_CONCAT_INNER(a, b)
#define FENK_TRY_IMPL(expression, name)                                                                                \
    __extension__({                                                                                                    \
        auto&& name = (expression);                                                                                    \
        if (!name.has_value())                                                                                         \
            return std::unexpected(std::move(name).error());                                                           \
        ::fenk::release_value(std::move(name));                                                                        \
    })
#define TRY(expression) FENK_TRY_IMPL(expression, FENK_TRY_CONCAT(fenk_try_result_, __COUNTER__))
