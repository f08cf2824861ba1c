#pragma once

#include "core/alarm_monitor.h"

#include <QChar>
#include <QString>

#include <array>
#include <optional>

// Text rules of the six alarm-limit edits. Temperature limits are typed in
// degrees with one decimal and always a comma ("37,5"), whatever the desktop's
// own decimal symbol, and kept as whole tenths (375); humidity limits are
// whole percent. Everything here is a pure function of the texts involved.

// The character a backspace key types.
constexpr QChar KeyBackspace = QChar(0x08);

// Texts of the range messages and what the edit holds after one.
QString TemperatureRangeMessage(const QString &text);   // "Не в диапазоне (0..50.0)  \"…\""
QString HumidityRangeMessage(const QString &text);      // "Не в диапазоне (0..99)  \"…\""
inline const QString TemperatureReplacement = QStringLiteral("0,0");
inline const QString HumidityReplacement = QStringLiteral("50");

// Character filter of a temperature edit. text is the edit's
// whole present text, hasSelection whether anything in it is selected.
// Returns the character to insert (a full stop becomes a comma) or nothing
// when the character is refused. Once the text ends in a comma and one more
// character, only backspace or typing over a selection gets through,
// wherever the caret stands.
std::optional<QChar> FilterTemperatureKey(QChar typed, const QString &text, bool hasSelection);

// Character filter of a humidity edit: digits and backspace.
std::optional<QChar> FilterHumidityKey(QChar typed);

// Leaving a temperature edit, first half: the text the edit is
// given back. Empty or a lone comma become "0", a leading comma gets a "0" in
// front, and a text without a comma gets ",0" appended.
QString CompleteTemperatureText(const QString &text);

// Leaving a temperature edit, second half, on the completed text: drops the
// character before the last one ("37,5" -> "375") and reads the rest as an
// integer. Returns the range message when that exceeds 500 tenths (the edit
// then gets TemperatureReplacement), nothing when it is in range.
// Throws AppError naming the text when the shortened text is not an integer
// ("3,," -> "3,", "3,85" -> "3,5").
std::optional<QString> CheckCompletedTemperature(const QString &completed);

// Leaving a humidity edit: the range message for 100 or more
// (the edit then gets HumidityReplacement); nothing when in range or when
// the text is not an integer at all.
std::optional<QString> CheckHumidityText(const QString &text);

// A decimal integer: optional blanks around, optional sign, ASCII digits,
// within 32 bits.
std::optional<int> ReadLimitInteger(const QString &text);

// A temperature text as it becomes a limit while typed: a decimal number with a
// comma (blanks around, sign, digits, comma, digits, exponent; a lone comma is
// 0), times ten, rounded down exactly: "37,5" 375, "3,85" 38, "38," 380,
// ",5" 5, "-0,05" -1. Nothing when unreadable or beyond 32 bits.
std::optional<int> ReadTemperatureTenths(const QString &text);

// The six texts in edit order (T1 upper and lower, T2 upper and lower,
// humidity upper and lower) read into T1_HI, T1_LOW, T2_HI, T2_LOW, T3_HI,
// T3_LOW, stopping at the first unreadable text: the limits before it take
// their new values, it and those after it keep theirs. Returns how many were
// read.
int ApplyLimitTexts(const std::array<QString, 6> &texts, AlarmLimits &limits);

// The edit texts written at start: 390 "39,0", 55 "05,5", 0 "00,0",
// -50 "-05,0"; humidity as the plain number.
QString FormatTemperatureLimit(int tenths);
QString FormatHumidityLimit(int percent);
