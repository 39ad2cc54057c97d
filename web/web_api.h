// The page's way into the engine: a short C interface that the WebAssembly
// module exports. The page knows the commands, readings and writers only by
// the numbers that Choices() lists, so a reading or a writer added to the
// tables in web_api.cpp appears in the page with no change to it.
//
// Texts cross as GBK bytes in the module's memory: the page asks for room
// with quorvel_alloc(), writes the bytes there and hands over the address.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// quorvel_choices() is a NUL-terminated JSON text:
//   {"commands": [{"id", "caption", "reads": "upper"|"lower"|"none",
//                  "sets": 1 upper | 2 lower | 3 both, "cli",
//                  "line_feed": whether a file's output ends with one}...],
//    "readings": [{"id", "name", "label", "commands": [ids it applies to]}...],
//    "writers":  [{"id", "name", "label", "commands": [...]}...]}
// Reading 0 and writer 0 are the buttons' own; the commands come in the
// order of the buttons.
const char* quorvel_choices();

// The kernel set the module runs: "Plain" or "SSSE3" (WebAssembly SIMD).
const char* quorvel_kernels();

char* quorvel_alloc(std::size_t n);
void quorvel_free(char* p);

// quorvel_run_button() runs button `command` on the two box texts with
// `reading` and `writer`, as the window runs it. It returns the boxes the
// command set (1 upper, 2 lower, 3 both), whose texts quorvel_box() and
// quorvel_box_size() then give (box 0 upper, 1 lower) until the next call;
// 0 when the choice does not exist; -1 when the reading refuses the text,
// whose place quorvel_refusal() then gives.
int quorvel_run_button(int command, int reading, int writer, const char* upper, std::size_t upper_n, const char* lower,
                       std::size_t lower_n);
const char* quorvel_box(int box);
std::size_t quorvel_box_size(int box);

// quorvel_refusal() is a NUL-terminated JSON text of the last refusal:
// {"offset", "line", "column", "what"}, offset in bytes from 0, line and
// column from 1 as quorvel-cli counts them.
const char* quorvel_refusal();

// A conversion fed in pieces, for files: quorvel_start() gives a handle, or
// 0 when the choice does not exist. quorvel_feed() takes `n` bytes at
// `piece`, and quorvel_finish() ends the input and adds the line feed that
// quorvel-cli ends such an output with; after each, the output that the call
// made is at quorvel_output(), quorvel_output_size() bytes, until the next
// call on the handle. A reading that must see the whole input before it
// converts (strict; quorvel_needs_check() tells) is fed the input twice:
// once through quorvel_check() up to quorvel_check_finish(), which returns 0
// when the input is taken and -1 when it is refused, and then through
// quorvel_feed(). quorvel_finish() returns 0 too, or -1 when the input is
// refused at its end: it changed since the check, or it holds no bytes and
// the language has no empty array (which is told at the end, not by a first
// pass, as quorvel-cli tells it). Memory stays the same whatever the size of
// the input.
struct QuorvelConversion;
QuorvelConversion* quorvel_start(int command, int reading, int writer);
int quorvel_needs_check(QuorvelConversion* c);
void quorvel_check(QuorvelConversion* c, const char* piece, std::size_t n);
int quorvel_check_finish(QuorvelConversion* c);
void quorvel_feed(QuorvelConversion* c, const char* piece, std::size_t n);
int quorvel_finish(QuorvelConversion* c);
const char* quorvel_output(QuorvelConversion* c);
std::size_t quorvel_output_size(QuorvelConversion* c);
void quorvel_end(QuorvelConversion* c);
}
