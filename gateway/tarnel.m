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
%   FITNESS is one of
%     'name'   the name of a function called as f = name(x, P1, ..., Pn), where
%              x is a column of LENGTH doubles; it must return a real number.
%     @name    a function handle, called the same way through feval.
%     'singres'  the built-in single-reservoir model, which reads its nine
%              inputs from P1 ... P9 (exact lower case; 'SINGRES' calls a
%              function of that name instead).
%     []       every fitness is 0.
%
%   CONFIG is either the name of a configuration file, e.g. 'run.cfg', or a
%   cell with two columns of parameter names and values, all text:
%     {'population','30'; 'generations','200'; 'datatype','real'}
%
%   Every tenth generation a progress line "generation, best, worst" is
%   printed. Settings made in one call stay in force in the next, and the
%   generation counter continues from where the last run stopped.
%
%   Host operators: crossover 'arithmetic' (rate crossover_rate_arithmetic)
%   blends real genes; mutation 'constrained' (rate mutation_rate_constrained)
%   clips raw real genes to -1 ... 1.
%
%   Example:
%     best = tarnel('sphere', {'datatype','real'; 'length','4'; ...
%                              'normalisation','reverse'; 'generations','100'});
%
%   See also the examples folder and README.md.
