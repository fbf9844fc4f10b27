# Plots the W4 thread scaling of scripts/bench: gnuplot -e "dir='RESULTS_DIR'" bench/thread_scaling.gp
# Columns of thread_scaling.dat: threads, then seconds and speed-up of each model (cxx, singres).
set terminal pngcairo size 1100,450 font ",10"
set output dir.'/thread_scaling.png'
set multiplot layout 1,2 title "W4: 4800 months, population 100, whole run (medians)"
set grid
set key top left
set xlabel "threads"
set xrange [1:*]
set ylabel "speed-up over one thread"
plot dir.'/thread_scaling.dat' using 1:3 with linespoints lw 2 title "C++ thread-safe model", \
     '' using 1:5 with linespoints lw 2 title "singres (command line)", \
     x with lines dt 2 lc rgb "gray" title "ideal"
set ylabel "seconds per run"
set logscale y
plot dir.'/thread_scaling.dat' using 1:2 with linespoints lw 2 title "C++ thread-safe model", \
     '' using 1:4 with linespoints lw 2 title "singres (command line)"
unset multiplot
