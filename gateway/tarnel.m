%TARNEL  Run the Ovelo genetic algorithm and return the best chromosome.
%
%   BEST = TARNEL(FITNESS, CONFIG) runs one genetic-algorithm run and returns
%   the best chromosome of the final pool, decoded as a column of doubles
%   (scale factors applied).
%
%   BEST = TARNEL(FITNESS, CONFIG, P1, ..., P10) also hands up to ten matrices
%   to the fitness function.
%
%   [BEST, RECORD] = TARNEL(...) also returns the run record, one row per
%   generation of this call: [generation, best raw fitness, worst raw fitness].
%   Rows of a run that stopped early are zero.
%
%   [BEST, RECORD, FVAL, POPULATION, SCORES] = TARNEL(...) also returns the raw
%   fitness of BEST, the final pool's genes (one column per member, scale
%   factors applied) and their raw fitness (a column).
%
%   FITNESS is one of
%     'name'   the name of a function called as f = name(x, P1, ..., Pn), where
%              x is a column of LENGTH doubles; it must return a real number.
%     @name    a function handle (@(x) ... too), called the same way.
%     'singres'  the built-in single-reservoir model, which reads its nine
%              inputs from P1 ... P9 (exact lower case; 'SINGRES' calls a
%              function of that name instead).
%     []       every fitness is 0.
%
%   CONFIG is either the name of a configuration file, e.g. 'run.cfg', or a
%   cell with two columns of parameter names and values:
%     {'population','30'; 'generations','200'; 'datatype','real'}
%   Values may be text or real numbers ({'population', 30}); a logical, or 0
%   and 1, sets an on/off parameter off or on ({'elitism', false}). A name that
%   is no parameter, or a value a choice or an on/off parameter does not take,
%   ends the call before anything runs, with an error naming the row and the
%   nearest names or the values taken. Rows are applied in order; 'datatype' resets 'mutation' and 'init', and 'crossover',
%   'mutation' and 'stop' switch the other operators of their kind off, so put
%   them first and per-operator settings after them. A first row
%   {'defaults', ''} starts the call from the settings of a freshly loaded
%   module (generation counter included); {'defaults', 'this_call'} does so
%   for this call alone, leaving every setting and the generation counter as
%   they were before it, however it ends. defaults may only be the first row.
%
%   'lower_bounds' and 'upper_bounds' (one value, or one per gene; either may
%   be given alone, -Inf/Inf for none on that side) keep every gene within
%   them, through initialisation, crossover and mutation.
%
%   tarnel's own settings: 'progress_interval' (default 10; 0 for no progress
%   lines); 'output_function', a function called after every generation as
%   stop = f(generation, [generation best worst], best), whose true result ends
%   the run normally (TARNEL_PLOT draws the run as it goes); 'vectorized' 'on',
%   which calls a fitness function once per generation with one column per
%   chromosome and takes one value per column; 'fitness_rows' 'on', which
%   hands the genes over as a row (vectorized: one row per chromosome), as ga
%   does; 'output_function_state' 'on', which gives the output function a
%   fourth input, the generation's evaluations, mean, population and scores;
%   'output_function_initial' 'on', which calls it for the initial pool too.
%
%   Larger fitness is better: by default ('normalisation' 'direct') tarnel
%   MAXIMISES. To minimise, set 'normalisation' to 'reverse' (or return -f).
%
%   Every run seeds the random generator from 'seed' (default 0), so the same
%   settings give the same run again (with 'annealed' replacement or a
%   mutation decay rate other than 1 the generation number counts too);
%   another 'seed' gives another run, and 'autoseed' 'on' seeds from the
%   clock. Every tenth generation a progress line "generation, best, worst"
%   is printed. Ctrl-C stops a run with an error; the next call works.
%
%   Between calls the module stays loaded. Every setting a call makes stays in
%   force in the next call unless it is set again, and the generation counter
%   goes on: a second call of 100 generations records generations 101 to 200.
%   A call that ends in an error (in the engine, in the fitness function, or
%   Ctrl-C) puts every setting back as it was when the call began and leaves
%   an older output file as it was. Each call starts from a new pool (or one
%   loaded from a pool file).
%   CLEAR TARNEL unloads the module: the next call starts afresh, from the
%   defaults and generation 0.
%
%   Every parameter, with its type, default, allowed values and meaning, is
%   described in docs/parameters.md of the Ovelo sources (and in the
%   Parameters section of docs/user-guide.md).
%
%   Host operators: crossover 'arithmetic' (rate crossover_rate_arithmetic)
%   blends real genes; mutation 'constrained' (rate mutation_rate_constrained)
%   clips raw real genes to -1 ... 1.
%
%   Coming from ga: TARNEL_GA takes ga's calls, options and outputs and runs
%   them here (help tarnel_ga). Calling tarnel directly on real variables,
%   start from what tarnel_ga uses, not from tarnel's defaults (bit genes,
%   roulette selection, one-point crossover, maximising), which are far from
%   what ga does: 'datatype' 'native_double' (exact doubles), 'normalisation'
%   'reverse' (minimise), 'selection' 'tournament', 'crossover' 'uniform',
%   'mutation' 'gaussian' with a 'mutation_size' of a fraction of the range and
%   a 'mutation_decay_rate' below 1, the bounds as 'lower_bounds' and
%   'upper_bounds', and 'fitness_rows' 'on' for a fitness written for ga (x a
%   row). The example below follows it.
%
%   Example: minimise (x1-1)^2 + (x2+2)^2 + (x3-0.5)^2 for -5 <= x1 <= 5,
%   -5 <= x2 <= 5 and 0 <= x3 <= 2; the bounds keep every gene of every
%   member within them, and the first row runs it on the defaults, leaving
%   tarnel's settings as they were (so it gives the same x every time).
%     lo = [-5; -5; 0];  hi = [5; 5; 2];
%     f = @(x) sum((x - [1; -2; 0.5]) .^ 2);
%     cfg = {'defaults','this_call'; 'datatype','native_double'; 'length',3; ...
%            'population',40; ...
%            'generations',150; 'normalisation','reverse'; ...
%            'selection','tournament'; 'crossover','uniform'; ...
%            'mutation','gaussian'; 'mutation_size',1; ...
%            'mutation_decay_rate',0.97; 'lower_bounds',lo; ...
%            'upper_bounds',hi; 'seed',7};
%     [x, record] = tarnel(f, cfg);
%     x                      % close to [1; -2; 0.5]
%     fx = record(end, 2)    % f at x: the smallest fitness of the last generation
%
%   See also TARNEL_PLOT, TARNEL_GA, the examples folder and docs/user-guide.md.
