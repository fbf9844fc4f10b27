% tarnel_plot's ga panels: each of ga's plot functions draws its panel, all in one figure, with the
% title ga gives it; the history panels keep one point per generation.
set(0, 'defaultfigurevisible', 'off');
panels = {
  'gaplotbestf', 'Best: '
  'gaplotbestindiv', 'Current Best Individual'
  'gaplotdistance', 'Average Distance Between Individuals'
  'gaplotrange', 'Best, Worst, and Mean Scores'
  'gaplotscores', 'Fitness of Each Individual'
  'gaplotscorediversity', 'Score Histogram'
  'gaplotstopping', 'Stopping Criteria'
};
names = panels(:, 1).';
population = [0 0; 3 4; 6 8];
state = struct('Generation', 0, 'Population', population, 'Score', [5; 1; 3], 'StartTime', clock(), ...
               'LastImprovement', 0);
flags = {'init', 'iter', 'done'};
for g = 1:3
  state.Generation = g;
  state = tarnel_plot('ga', names, struct('Generations', 3), state, flags{g});
end
figure_handle = gcf();
axes_handles = flipud(findobj(figure_handle, 'type', 'axes', '-not', 'tag', 'legend'));
assert(numel(axes_handles) == rows(panels), '%d panels', numel(axes_handles));
for k = 1:rows(panels)
  text = get(get(axes_handles(k), 'title'), 'string');
  assert(strncmp(text, panels{k, 2}, numel(panels{k, 2})), '%s drew [%s]', panels{k, 1}, text);
end
% Best and mean of the last generation in the title; the mean distance of the three members is
% (5 + 10 + 5) / 3 at each of the three generations.
assert(strcmp(get(get(axes_handles(1), 'title'), 'string'), 'Best: 1 Mean: 3'));
distance = get(findobj(axes_handles(3), 'type', 'line'), 'ydata');
assert(max(abs(distance - 20 / 3)) < 1e-12 && numel(distance) == 3, mat2str(distance));
close all;
