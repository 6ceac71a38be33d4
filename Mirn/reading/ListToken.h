#pragma once

#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

// Which reminder list a typed line names: a token ("#finance", "@work") or a trailing list title
// ("buy milk to groceries"), recognised against the lists the screen offers.
namespace mirn::ListToken {

// One offered reminder list; the order in which candidates are given breaks ties.
struct Candidate {
    QString id;
    QString title;

    bool operator==(const Candidate&) const = default;
};

// The chosen list and the line without the reference to it.
struct Match {
    QString listId;
    QString text;

    bool operator==(const Match&) const = default;
};

// The first "#" or "@" token (at the start or after white space) that names exactly one list.
std::optional<Match> extract(const QString& line, const std::vector<Candidate>& candidates);
// A list title ending the line, optionally after "to" or "in"; the longest title wins.
std::optional<Match> trailingListMatch(const QString& line, const std::vector<Candidate>& candidates);
// The list a typed line names: its token, else its trailing list title.
std::optional<Match> namedList(const QString& line, const std::vector<Candidate>& candidates);
// Lower-cased, letters, marks and digits only ("Work & Life" -> "worklife").
QString normalizedName(QStringView name);
// The one candidate a typed name designates: by exact normalized title, else by a unique prefix.
std::optional<QString> matchCandidate(QStringView name, const std::vector<Candidate>& candidates);
// Split at spaces, empty pieces dropped, joined by single spaces, trimmed.
QString collapsedSpaces(QStringView text);

}  // namespace mirn::ListToken
