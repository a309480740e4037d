#pragma once

#include <QtGlobal>

#include <chrono>
#include <cstddef>

// The engine's measured choices in one place, each with what chose it. The
// figures are of bench/copy_bench on a two-core machine.
namespace EngineTuning {

// Copies that wait for the copy workers while they copy. Without them the
// workers waited for the walk.
constexpr size_t QueuedCopies = 8;

// Copy workers beside the walk, at most, and never more than the processors
// this process may run on less the walk's own. One copies from the start;
// while the walk finds no room for a copy, SpareCores adds one when the
// machine's processors are idle and a virtual machine's host takes almost
// none of their time, and goes back to one for the rest of the run once the
// host takes much of it. Fresh copies of the benchmark tree on a machine sure
// of two cores and lent more when its host is idle, fixed counts: one worker
// 0.53-0.57 x cp -a, two 0.33-0.46, three 0.31-0.39, while the host took 2-12 %
// of the time; three 0.70-0.93 (one 0.50-0.59) while it took a quarter to two
// fifths; pinned to two processors, two 0.70 against one's 0.60.
constexpr size_t CopyWorkers = 3;
// How often SpareCores reads the processors' times, the window over which it
// judges the host's share (the times count in ticks of 10 ms), the share
// above which the run goes back to one worker, the share at most under
// which one more may start, and the idle processors it needs.
constexpr std::chrono::milliseconds WorkerLookInterval{50};
constexpr std::chrono::milliseconds StolenShareWindow{100};
constexpr double MostStolenShare = 0.15;
constexpr double CalmStolenShare = 0.05;
constexpr double IdleProcessorsForWorker = 1.5;

// Copies done or in flight whose lines are not logged yet. The walk copies a
// few hundred small files while the worker copies one of 16 MiB; with 64 it
// waited for that copy (fresh copy 0.54 against 0.51 x cp -a), and 1,024
// waiting lines take well under a mebibyte.
constexpr size_t MaxPendingCopies = 1024;

// Larger copies go to the workers only while fewer large ones than workers
// are unfinished there, so large copies never pile up behind each other.
constexpr qint64 LargeCopyBytes = 256 * 1024;

// A copy is copied in chunks of at most this many bytes; between them its
// bytes are counted and a stop is looked at. The chunks are sized by time
// (SingleFileCopy aims at 100 ms a chunk): a 16 MiB chunk took 1.6 s on a
// disk busy with other writes, which kept a cancel waiting. 16 MiB costs
// nothing measurable against one call for the whole file on the benchmark's
// 16 MiB files.
constexpr qint64 CopyChunkBytes = qint64(16) << 20;

// /P removes in batches of this many: the batch's lines are written to the
// log's file and flushed to its disk before anything of it goes, so a run
// killed meanwhile names everything it removed, for one flush a batch.
constexpr size_t RemovalsOnRecord = 256;

// Listings read ahead and not taken by the walk yet, and their entries. The
// helper reads the siblings of folders above while the walk is deep in a
// subtree, so it needs room for some (with 8 a repeat run took a third longer
// than with 32); the bound on entries keeps memory flat.
constexpr size_t MaxHeldListings = 32;
constexpr size_t MaxHeldEntries = 65536;

// Threads that list ahead of the walk, at most. A walk that only looks (a
// repeat /M run, a preview) lists as fast as they do: with two beside the
// walk's own thread it took 0.76-0.83 times as long as with one, with three
// 1.2 times and with four 1.4-1.5 times as long as with two (on a two-core
// share of a machine, where a thread woken waits up to milliseconds for a
// core). A fresh copy never waits for one but took 1.28 times as long with
// two, so the second starts only once the walk has come to folders not read
// yet this many times (a preview of the benchmark tree: 180 times).
constexpr size_t ListingHelpers = 2;
constexpr size_t CatchUpsPerHelper = 4;

// /V: copies written before one flush of their file system and their read
// back. A flush for each copy cost about four times the plain copy with its
// final flush; with batches of 64 files or 64 MiB a cold fresh copy of the
// benchmark tree took 1.88 times as long (16 files or 16 MiB: 2.13). Each copy
// waiting holds two descriptors and two batches are open at most, so larger
// batches would come near the usual limit of 1,024 descriptors.
constexpr size_t VerifyBatchFiles = 64;
constexpr qint64 VerifyBatchBytes = qint64(64) << 20;
static_assert(2 * VerifyBatchFiles < MaxPendingCopies, "the walk waits for no more lines than the batches hold");
// Copies of a batch read back at once. With the copies written by the
// workers, a cold fresh copy of the benchmark tree took 1.6 s plain and 5.3 s
// verified when one thread read them back.
constexpr size_t VerifyReadBackThreads = 4;

} // namespace EngineTuning
