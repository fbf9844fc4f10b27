# Plots the W2 scaling curves of scripts/bench: gnuplot -e "dir='RESULTS_DIR'" bench/scaling.gp
set terminal pngcairo size 1100,450 font ",10"
set output dir.'/scaling.png'
set multiplot layout 1,2 title "W2: OneMax time per generation, generations only (medians)"
set logscale xy
set grid
set key top left
set xlabel "population (1000 bits)"
set ylabel "ms per generation"
plot dir.'/scaling.dat' index 0 using 1:2 with linespoints lw 2 title "Ovelo", \
     '' index 0 using 1:3 with linespoints lw 2 title "GAlib"
set xlabel "length in bits (population 100)"
plot dir.'/scaling.dat' index 1 using 1:2 with linespoints lw 2 title "Ovelo", \
     '' index 1 using 1:3 with linespoints lw 2 title "GAlib"
unset multiplot
