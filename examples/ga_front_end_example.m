% GA_FRONT_END_EXAMPLE  tarnel_ga, called the way Octave's and MATLAB's ga are.
%
%   [x, fval, exitflag, output, population, scores] = tarnel_ga(fun, nvars, A, b, Aeq, beq, lb, ub, nonlcon, options)
% minimises fun over nvars variables within lb and ub. options is what gaoptimset gives, or a
% struct with the same field names; every call starts from tarnel's defaults.

rastrigin = @(x) 10 * numel(x) + sum(x .^ 2 - 10 * cos(2 * pi * x));  % a row x, as ga passes it
lb = [-5.12 -5.12];
ub = [5.12 5.12];
options = struct('PopulationSize', 50, 'Generations', 100, 'Display', 'off');
[x, fval, exitflag, output] = tarnel_ga(rastrigin, 2, [], [], [], [], lb, ub, [], options);
fprintf('x = %s, fval = %.6g, exitflag %d, %d generations, %d evaluations\n', mat2str(x, 4), fval, ...
        exitflag, output.generations, output.funccount);

assert(isequal(size(x), [1 2]) && all(x >= lb & x <= ub), 'x is not a row within the bounds');
assert(abs(fval - rastrigin(x)) < 1e-12, 'fval is not fun(x)');
assert(fval < 1, 'Rastrigin''s minimum 0 at [0 0] was not approached: %g', fval);
assert(exitflag >= 0 && output.generations <= 100, 'exitflag %d after %d generations', exitflag, output.generations);
