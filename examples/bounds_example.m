% BOUNDS_EXAMPLE  Minimise within bounds on each variable.
%
% 'lower_bounds' and 'upper_bounds' give one bound per gene (a numeric vector, or the numbers
% as text) or one for all genes; every gene the run holds stays within them, and so does
% best. The centre lies outside the box in its third coordinate, so the minimum is on the
% bound x3 = 2.

centre = [1; -2; 3];
lower = [-5 -5 0];
upper = [5 5 2];
config = {'defaults',          '';
          'datatype',          'real';
          'length',            3;
          'lower_bounds',      lower;
          'upper_bounds',      upper;
          'normalisation',     'reverse';
          'population',        40;
          'generations',       150;
          'seed',              7;
          'progress_interval', 0};
[x, record, fval, population] = tarnel('shifted_sphere', config, centre);
fprintf('x = %s, f(x) = %.6f (the best in the box: x = [1 -2 2], f = 1)\n', mat2str(x', 4), fval);

assert(all(x' >= lower & x' <= upper), 'best is outside the bounds: %s', mat2str(x'));
assert(all(all(population >= lower' & population <= upper')), 'a member of the final pool is outside the bounds');
assert(abs(fval - shifted_sphere(x, centre)) < 1e-12, 'fval is not f(best)');
assert(norm(x - [1; -2; 2]) < 0.1 && fval < 1.01, 'the minimum on the bound was not found: %s', mat2str(x'));

% The same bounds as text, and one bound for all genes.
[x_text] = tarnel('shifted_sphere', [config; {'lower_bounds', '-5 -5 0'; 'upper_bounds', '5 5 2'}], centre);
assert(isequal(x_text, x), 'bounds as text gave another run');
[x_all] = tarnel('shifted_sphere', [config; {'lower_bounds', -1; 'upper_bounds', 1}], centre);
assert(all(abs(x_all) <= 1), 'one bound for all genes was not kept: %s', mat2str(x_all'));
fprintf('with -1 <= x <= 1 for all: x = %s\n', mat2str(x_all', 4));
