// SPDX-License-Identifier: MIT
#pragma once

// Keys broken over lines by a log, a terminal or a JSON string, and the
// ordinary lines that must stay beside them: one table, run through every
// layer that redacts keys (the redaction itself, the developer log, the
// text attached to a problem report, the report as the form sends it).

#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>

namespace qrv::test {

struct SplitKeyRow {
    const char* name;
    QString text;
    // What redaction leaves of the text. None of these rows holds the
    // stored key, an e-mail address, a home folder or a named secret value,
    // so every layer leaves the same.
    QString redacted;
    // The random part of the key in the text: no four characters of it in a
    // row may remain. Empty where the text holds no key.
    QString secret;
};

inline void PrintTo(const SplitKeyRow& row, std::ostream* os)
{
    *os << row.name;
}

// The text's lines as a log writes them, each ended by a line feed.
inline QStringList logLinesOf(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

inline std::vector<SplitKeyRow> splitKeyRows()
{
    // A key as OpenAI writes one, after its "sk-proj-".
    const QString key = QStringLiteral("Qz7Xw2Lp9Rt4Vb6Nm8Kj3Hg5Fd1Sa0Ye");
    const auto part = [&key](qsizetype from, qsizetype length = -1) { return key.mid(from, length); };
    const QString stamp = QStringLiteral("2026-03-14T09:26:53Z [qrv.openai] ");
    const QString shortKey = QStringLiteral("AbCdEf0123GhIjKl4567");
    const QString longKey = shortKey + QStringLiteral("M");
    return {
        // The rest goes.
        {"the_rest_after_a_bare_sk_prefix", "key sk-\nAbCdEf0123GhIjKl", "key <redacted>\n<redacted>",
         "AbCdEf0123GhIjKl"},
        {"the_rest_after_a_quoted_bare_prefix", "{\"key\":\"sk-\"}\nAbCdEf0123GhIjKl",
         "{\"key\":\"<redacted>\"}\n<redacted>", "AbCdEf0123GhIjKl"},
        {"a_json_string_broken_by_a_line_break", "{\"msg\":\"sk-proj-AbCd\nEf0123GhIj\",\"errorCode\":1}",
         "{\"msg\":\"<redacted>\n<redacted>\",\"errorCode\":1}", "AbCdEf0123GhIj"},
        {"a_json_string_broken_by_an_escaped_line_break", "{\"msg\":\"sk-proj-AbCd\\r\\nEf0123GhIj\"}",
         "{\"msg\":\"<redacted>\\r\\n<redacted>\"}", "AbCdEf0123GhIj"},
        {"a_json_record_closed_after_the_first_half", "{\"msg\":\"sk-proj-AbCd\"}\nEf0123GhIj\n{\"msg\":\"next\"}",
         "{\"msg\":\"<redacted>\"}\n<redacted>\n{\"msg\":\"next\"}", "AbCdEf0123GhIj"},
        {"a_shell_line_continued_with_a_backslash", "export KEY=sk-proj-AbCd\\\nEf0123GhIj",
         "export KEY=<redacted>\\\n<redacted>", "AbCdEf0123GhIj"},
        {"a_last_piece_of_one_character", "sk-proj-" + shortKey + "\nM\nnext line", "<redacted>\n<redacted>\nnext line",
         longKey},
        {"three_pieces_with_crlf_line_ends", "sk-\r\nAbCdEf01\r\n  23\r\nDone.\r\n",
         "<redacted>\r\n<redacted>\r\n  <redacted>\r\nDone.\r\n", "AbCdEf0123"},
        {"a_wrapped_piece_before_more_words", "sk-proj-" + shortKey + "\nMnOp89QrStUv rest of it",
         "<redacted>\n<redacted> rest of it", shortKey + "MnOp89QrStUv"},
        {"a_short_hexadecimal_piece", "sk-proj-" + shortKey + "\n3f2a9c1d", "<redacted>\n<redacted>",
         shortKey + "3f2a9c1d"},
        {"a_logged_key_after_a_bare_sk_prefix", stamp + "request with sk-\n" + key + "\n" + stamp + "answered 401",
         stamp + "request with <redacted>\n<redacted>\n" + stamp + "answered 401", key},
        {"a_logged_key_after_sk_proj", stamp + "request with sk-proj\n-" + key,
         stamp + "request with <redacted>\n<redacted>", key},
        {"a_logged_json_string_broken_by_a_line_break",
         "{\"level\":\"warn\",\"msg\":\"retry with sk-proj-" + part(0, 14) + "\n" + part(14)
             + "\",\"errorCode\":1}\n{\"level\":\"info\",\"msg\":\"retry done\"}",
         "{\"level\":\"warn\",\"msg\":\"retry with <redacted>\n<redacted>\",\"errorCode\":1}\n"
         "{\"level\":\"info\",\"msg\":\"retry done\"}",
         key},
        {"a_logged_json_string_broken_by_an_escaped_line_break",
         "{\"level\":\"warn\",\"msg\":\"retry with sk-proj-" + part(0, 14) + "\\n" + part(14) + "\",\"errorCode\":1}",
         "{\"level\":\"warn\",\"msg\":\"retry with <redacted>\\n<redacted>\",\"errorCode\":1}", key},
        {"a_logged_json_record_closed_after_the_first_half",
         "{\"msg\":\"key sk-proj-" + part(0, 20) + "\"}\n" + part(20) + "\n{\"msg\":\"next\"}",
         "{\"msg\":\"key <redacted>\"}\n<redacted>\n{\"msg\":\"next\"}", key},
        {"a_logged_last_piece_of_five_characters",
         stamp + "key sk-proj-" + part(0, 27) + "\n" + part(27) + "\nnext line",
         stamp + "key <redacted>\n<redacted>\nnext line", key},
        {"a_logged_key_in_three_pieces",
         stamp + "key sk-proj-" + part(0, 8) + "\n" + part(8, 12) + "\n" + part(20) + "\n" + stamp + "next",
         stamp + "key <redacted>\n<redacted>\n<redacted>\n" + stamp + "next", key},
        {"a_logged_key_with_crlf_line_ends",
         stamp + "key sk-\r\n" + part(0, 16) + "\r\n" + part(16) + "\r\nDone.\r\n" + stamp + "next\r",
         stamp + "key <redacted>\r\n<redacted>\r\n<redacted>\r\nDone.\r\n" + stamp + "next\r", key},
        // A terminal wraps anywhere, also inside "sk-".
        {"a_key_broken_after_its_s", stamp + "the key s\nk-proj-" + key + " was refused",
         stamp + "the key <redacted>\n<redacted> was refused", key},
        {"a_key_broken_after_its_sk", stamp + "the key sk\n-proj-" + key, stamp + "the key <redacted>\n<redacted>",
         key},
        {"a_classic_key_broken_after_its_s", "export OPENAI=s\nk-" + key, "export OPENAI=<redacted>\n<redacted>", key},
        {"a_quoted_key_broken_after_its_sk", "{\"value\":\"sk\n-proj-" + key + "\"}",
         "{\"value\":\"<redacted>\n<redacted>\"}", key},
        {"a_key_broken_after_its_s_and_after_its_kind", "use s\nk-proj-\n" + key + "\nnext line",
         "use <redacted>\n<redacted>\n<redacted>\nnext line", key},
        {"a_key_broken_after_its_sk_and_wrapped_again",
         "the key sk\n-proj-" + part(0, 20) + "\n" + part(20) + " was refused",
         "the key <redacted>\n<redacted>\n<redacted> was refused", key},
        // Ordinary lines stay.
        {"dashes", "sk-proj-" + shortKey + "\n----------", "<redacted>\n----------", shortKey},
        {"a_sentence", "sk-proj-" + shortKey + "\nRecording started.", "<redacted>\nRecording started.", shortKey},
        {"a_sentence_of_one_word", "sk-proj-" + shortKey + "\nDone.", "<redacted>\nDone.", shortKey},
        {"a_label_and_its_value", "sk-proj-" + shortKey + "\nError: no answer", "<redacted>\nError: no answer",
         shortKey},
        {"a_word_with_an_apostrophe", "sk-proj-" + shortKey + "\nDon't send it", "<redacted>\nDon't send it", shortKey},
        {"an_identifier_followed_by_words", "sk-proj-" + shortKey + "\naudio_device_missing twice",
         "<redacted>\naudio_device_missing twice", shortKey},
        {"a_hash_in_hexadecimal_groups", "sk-proj-" + shortKey + "\n3f2a9c1d 5e6f7a8b 9c0d1e2f",
         "<redacted>\n3f2a9c1d 5e6f7a8b 9c0d1e2f", shortKey},
        {"a_commit_hash_alone", "sk-proj-" + shortKey + "\n6fc3c47e2b44dc5b8f9e5d4ed4ea00c50bc993a1",
         "<redacted>\n6fc3c47e2b44dc5b8f9e5d4ed4ea00c50bc993a1", shortKey},
        {"a_json_record", "sk-proj-" + shortKey + "\n{\"action\":\"Dictation.Started\"}",
         "<redacted>\n{\"action\":\"Dictation.Started\"}", shortKey},
        {"a_logged_key_and_dashes", stamp + "key sk-proj-" + key + "\n--------------------",
         stamp + "key <redacted>\n--------------------", key},
        {"a_logged_key_and_a_sentence", stamp + "key sk-proj-" + key + "\nRecording started after 2 s.",
         stamp + "key <redacted>\nRecording started after 2 s.", key},
        {"a_bare_prefix_and_an_empty_line_between", "use sk-\n\nAbCdEf0123", "use sk-\n\nAbCdEf0123", QString()},
        {"a_key_word_in_the_middle_of_a_line", "the task-\nAbCdEf0123", "the task-\nAbCdEf0123", QString()},
        {"a_lone_s_before_k_means", "cluster it by s\nk-means clustering", "cluster it by s\nk-means clustering",
         QString()},
        {"a_lone_s_before_k_means_alone_on_its_line", "use s\nk-means\ndone", "use s\nk-means\ndone", QString()},
        {"a_lone_sk_before_a_comment", "sk\n-- comment", "sk\n-- comment", QString()},
        {"a_lone_sk_before_a_row_of_dashes", "sk\n------------------------------", "sk\n------------------------------",
         QString()},
        {"a_lone_sk_before_a_hyphenated_phrase", "the sk\n-nearest-neighbour-search-over-all-points here",
         "the sk\n-nearest-neighbour-search-over-all-points here", QString()},
        {"a_lone_s_before_a_list", "sizes in s\n- first\n- second", "sizes in s\n- first\n- second", QString()},
        {"words_ending_in_s_and_sk_before_a_list", "open files\n- first\nthe task\n- second\nk-means",
         "open files\n- first\nthe task\n- second\nk-means", QString()},
    };
}

} // namespace qrv::test
