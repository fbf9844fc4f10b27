% MINIMISE_EXAMPLE  Minimise a real-valued function of four variables.
%
% The genes are real numbers ("real" datatype). Normalisation "reverse" makes
% the smallest raw fitness the best, so record(:, 2) holds the smallest value of
% each generation. The extra input P1 (the centre) is handed to the fitness
% function after the chromosome: f = shifted_sphere(x, centre).

centre = [0.5; -0.25; 0.1; 0.8];
config = {'defaults',      '';
          'datatype',      'real';
          'length',        '4';
          'population',    '40';
          'generations',   '80';
          'normalisation', 'reverse';
          'seed',          '5'};
[best, record] = tarnel('shifted_sphere', config, centre);

fprintf('best x:       %s\n', sprintf('%8.4f', best));
fprintf('centre:       %s\n', sprintf('%8.4f', centre));
fprintf('f(best) = %g (generation 1: %g)\n', record(end, 2), record(1, 2));

assert(isequal(size(best), [4 1]), 'best is not a column of 4');
assert(abs(shifted_sphere(best, centre) - record(end, 2)) < 1e-12, 'f(best) is not the recorded best');
assert(all(record(:, 2) <= record(:, 3)), 'reverse: column 2 must hold the smallest fitness');
assert(record(end, 2) < record(1, 2) / 5, 'minimisation did not improve: %g -> %g', record(1, 2), record(end, 2));
