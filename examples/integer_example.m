% INTEGER_EXAMPLE  Whole-number variables: find the integers closest to a target.
%
% With the "integer" datatype every gene is a whole number (8 bits by default: -127 ... 127),
% and the fitness function receives them as a column of doubles with integer values.
% 'init_minimum' and 'init_maximum' set the range the first pool is drawn from, 'mutation'
% 'step' moves a gene up or down by one, and 'reverse' minimises. Tournament selection
% compares raw fitness only, which suits a minimum of exactly 0.

target = [3; -7; 12; 0; 5];
distance = @(x) sum(abs(x - target));
config = {'defaults',      '';
          'datatype',      'integer';
          'length',        5;
          'init_minimum',  -20;
          'init_maximum',  20;
          'mutation',      'step';
          'selection',     'tournament';
          'normalisation', 'reverse';
          'population',    40;
          'generations',   150;
          'seed',          1;
          'progress_interval', 0};
[best, record, fval] = tarnel(distance, config);

fprintf('best x: %s (target %s)\n', mat2str(best'), mat2str(target'));
fprintf('distance: %g at generation 1, %g at generation %d; first 0 at generation %d\n', ...
        record(1, 2), fval, record(end, 1), record(find(record(:, 2) == 0, 1), 1));

assert(all(best == round(best)), 'integer genes must reach the fitness as whole numbers');
assert(fval == distance(best) && fval == record(end, 2), 'fval is not the distance of best');
assert(isequal(best, target), 'the target was not found: %s', mat2str(best'));
