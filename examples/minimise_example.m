% MINIMISE_EXAMPLE  Minimise a real-valued function of four variables.
%
% The genes are real numbers ("real" datatype). Normalisation "reverse" makes
% the smallest raw fitness the best, so record(:, 2) holds the smallest value of
% each generation. The extra input P1 (the centre) is handed to the fitness
% function after the chromosome: f = shifted_sphere(x, centre).

centre = [0.5; -0.25; 0.1; 0.8];
config = {'datatype',      'real';
          'length',        '4';
          'population',    '40';
          'generations',   '80';
          'normalisation', 'reverse';
          'seed',          '5'};
[best, record] = tarnel('shifted_sphere', config, centre);

fprintf('best x:       %s\n', sprintf('%8.4f', best));
fprintf('centre:       %s\n', sprintf('%8.4f', centre));
fprintf('f(best) = %g (generation 1: %g)\n', record(end, 2), record(1, 2));
