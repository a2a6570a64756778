#pragma once

// Jobs the benchmark binary runs as a child process of itself, where a fresh process or a fixed amount of
// work is the point: `ostrel_bench --child=NAME [arguments]`.
//   first-instance          constructs and prepares one processor (48 kHz, 512) and prints the seconds it took
//   convolution CALL SECONDS  convolves SECONDS of noise with the built-in hall in calls of CALL samples: a
//                           fixed workload for instruction counts (valgrind --tool=callgrind) when comparing
//                           two builds of the engine
namespace benchchild
{
// The exit code of the child job when argv names one, else -1.
int runIfChild (int argc, char** argv);
} // namespace benchchild
